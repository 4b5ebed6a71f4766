# Runs one scenario twice, each in a fresh data folder, and fails unless both runs pass and write
# the same log. Invoked as: cmake -DBACKHOE=<exe> -DSCENARIO=<file> -DWORK=<folder> -P determinism.cmake
foreach(run a b)
  file(REMOVE_RECURSE "${WORK}/${run}")
  execute_process(COMMAND "${BACKHOE}" --headless --scenario "${SCENARIO}" --data-dir "${WORK}/${run}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "run ${run} of ${SCENARIO} exited with ${status}:\n${out}${err}")
  endif()
  file(READ "${WORK}/${run}/backhoe.log" log_${run})
  set(out_${run} "${out}")
endforeach()
if(NOT log_a STREQUAL log_b)
  message(FATAL_ERROR "two runs of ${SCENARIO} wrote different logs:\n--- first\n${log_a}--- second\n${log_b}")
endif()
if(NOT out_a STREQUAL out_b)
  message(FATAL_ERROR "two runs of ${SCENARIO} printed different output:\n--- first\n${out_a}--- second\n${out_b}")
endif()
