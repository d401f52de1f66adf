# Run by CPack on the archive it made, before it writes the archive's checksum.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/normalise-zip ${package} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot normalise ${package}")
  endif()
endforeach()
