# Runs a scenario that the runner must refuse:
#   cmake -DBACKHOE=<exe> -DSCENARIO=<file> -P expect_exit.cmake
# Passes when `BACKHOE --headless --scenario SCENARIO` exits with status 2, its output (standard output
# and standard error together) contains the text of every "# expect-output: TEXT" line of the file,
# and none of the text of its "# expect-no-output: TEXT" lines.
if(NOT BACKHOE OR NOT SCENARIO)
  message(FATAL_ERROR "usage: cmake -DBACKHOE=<exe> -DSCENARIO=<file> -P expect_exit.cmake")
endif()

file(STRINGS "${SCENARIO}" wanted REGEX "^# expect-output: ")
file(STRINGS "${SCENARIO}" unwanted REGEX "^# expect-no-output: ")
if(NOT wanted)
  message(FATAL_ERROR "${SCENARIO}: no \"# expect-output: TEXT\" line says what the refusal must print")
endif()

execute_process(
  COMMAND "${BACKHOE}" --headless --scenario "${SCENARIO}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(output "${out}${err}")

set(problems "")
if(NOT status STREQUAL "2")
  string(APPEND problems "expected exit status 2, found ${status}\n")
endif()
foreach(line IN LISTS wanted)
  string(REGEX REPLACE "^# expect-output: " "" text "${line}")
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND problems "expected the output to contain: ${text}\n")
  endif()
endforeach()
foreach(line IN LISTS unwanted)
  string(REGEX REPLACE "^# expect-no-output: " "" text "${line}")
  string(FIND "${output}" "${text}" at)
  if(NOT at EQUAL -1)
    string(APPEND problems "expected the output not to contain: ${text}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${SCENARIO}:\n${problems}--- output ---\n${output}")
endif()
