@echo off
rem Undoes the newest run of CHRONS32.EXE or CHRONCL.EXE that is not undone yet.
"%~dp0CHRONCL.EXE" /U
pause
