# The steps before the consumer runs, one per call (cmake -DKR_STEP=... -P): `install` puts a
# fresh copy of the built plug-in below KR_PREFIX, `build` configures and builds the consumer
# project against that copy alone.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "failed (${failed}): ${ARGN}")
  endif()
endfunction()

if(KR_STEP STREQUAL "install")
  file(REMOVE_RECURSE ${KR_PREFIX})
  run(${CMAKE_COMMAND} --install ${KR_BUILD_TREE} --prefix ${KR_PREFIX})
elseif(KR_STEP STREQUAL "build")
  file(REMOVE_RECURSE ${KR_CONSUMER_BUILD})
  run(${CMAKE_COMMAND} -S ${KR_CONSUMER_SOURCE} -B ${KR_CONSUMER_BUILD} -G ${KR_GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${KR_MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${KR_CXX_COMPILER}
      -DCMAKE_BUILD_TYPE=${KR_BUILD_TYPE} -DCMAKE_PREFIX_PATH=${KR_PREFIX} -DKR_HOST_HEADERS=${KR_HOST_HEADERS})
  run(${CMAKE_COMMAND} --build ${KR_CONSUMER_BUILD})
else()
  message(FATAL_ERROR "unknown step '${KR_STEP}'")
endif()
