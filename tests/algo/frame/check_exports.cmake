# Fails unless the shared library defines exactly the eleven QMX_SIG_ functions as dynamic symbols.
# Usage: cmake -DNM=<nm> -DLIBRARY=<path> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" symbol "${line}")
  list(APPEND found ${symbol})
endforeach()
list(SORT found)
set(expected QMX_SIG_AlgoVersion QMX_SIG_DataStream QMX_SIG_Init QMX_SIG_Pause QMX_SIG_Profile
    QMX_SIG_RegisterCallback QMX_SIG_SdkVersion QMX_SIG_SetConfig QMX_SIG_Start QMX_SIG_Stop QMX_SIG_Uninit)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
