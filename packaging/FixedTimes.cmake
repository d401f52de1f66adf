# Run by CPack on the staged files before it zips them. The archive stores each file's time,
# which would be this build's: every staged file gets one fixed time instead,
# SOURCE_DATE_EPOCH when set, else 2026-01-01 00:00:00 UTC. The zip's DOS times are local
# times, so the zip is written in UTC, not in the builder's time zone.
set(ENV{TZ} UTC)
set(epoch 1767225600)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
execute_process(COMMAND touch -h -d @${epoch} ${staged} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot set the staged files' times: ${status}")
endif()
