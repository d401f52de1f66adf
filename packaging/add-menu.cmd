@echo off
rem Adds "Change time stamps..." and "Undo the last time-stamp change" to Explorer's context menu, for this user.
"%~dp0CHRONCL.EXE" /ADDMENU
pause
