@echo off
rem Takes this program's entries out of Explorer's context menu again.
"%~dp0CHRONCL.EXE" /REMOVEMENU
pause
