# Runs lupdate as the build does, on a copy of one .ts file in a folder of
# its own, and fails when it says anything on standard error: its warnings
# stand among the build's lines and look like errors.
#   cmake -DLUPDATE=... -DOPTIONS=a|b|c -DSOURCES=list -DTS=file -DWORK=folder -P lupdate_quiet_test.cmake
string(REPLACE "|" ";" options "${OPTIONS}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${TS}" DESTINATION "${WORK}")
get_filename_component(name "${TS}" NAME)
execute_process(COMMAND "${LUPDATE}" -silent ${options} "@${SOURCES}" -ts "${WORK}/${name}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${WORK}")
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "lupdate (status ${status}) said:\n${err}")
endif()
