# Runs the synthesiser into a fresh folder OUT and fails unless every clip it writes is
# byte-identical to the one in COMMITTED, and every committed clip is still written.
# Usage: cmake -DSYNTH=... -DOUT=... -DCOMMITTED=... -P compare_clips.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${SYNTH}" "${OUT}" RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "synth_clips failed (${status}):\n${output}${errors}")
endif()

file(GLOB written RELATIVE "${OUT}" "${OUT}/*")
if(NOT written)
  message(FATAL_ERROR "synth_clips wrote nothing into ${OUT}")
endif()
set(problems "")
foreach(name IN LISTS written)
  if(NOT EXISTS "${COMMITTED}/${name}")
    string(APPEND problems "  ${name}: not committed\n")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${name}" "${COMMITTED}/${name}"
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      string(APPEND problems "  ${name}: differs from the committed file\n")
    endif()
  endif()
endforeach()
file(GLOB committed RELATIVE "${COMMITTED}" "${COMMITTED}/*.wav")
foreach(name IN LISTS committed)
  if(NOT name IN_LIST written)
    string(APPEND problems "  ${name}: committed but no longer written\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "content/sounds/ does not match synth_clips; regenerate with "
                      "synth_clips content/sounds and review:\n${problems}")
endif()
