# Checks a broken content folder:
#   cmake -DBACKHOE=<exe> -DCONTENT=<folder> -P expect_content_errors.cmake
# Passes when `BACKHOE --check-content --content CONTENT` exits with status 1 and reports the
# overflowing number and the nesting of its two broken scenes, each with its file and line.
execute_process(
  COMMAND "${BACKHOE}" --check-content --content "${CONTENT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(output "${out}${err}")
set(problems "")
if(NOT status STREQUAL "1")
  string(APPEND problems "expected exit status 1, found ${status}\n")
endif()
foreach(text "scenes/Overflow.json:1: " "1e999" "scenes/Deep.json:1: " "nested more than 64 deep" "2 errors")
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND problems "expected the output to contain: ${text}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}--- output ---\n${output}")
endif()
