# vellomo_fake_services_gtest(NAME LABEL area SOURCES ... [LIBS ...]): a
# GoogleTest program in a folder of its own (its program folder holds the
# bin\config files the tests write), run by CTest through
# tools/run_with_fake_services.py against the fake web services.
function(vellomo_fake_services_gtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vellomo_options ${T_LIBS} test_support_services deps::curl deps::jsoncpp
    vellomo_checks_on GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
  vellomo_script_test(${name} LABEL ${T_LABEL}
    SCRIPT ${PROJECT_SOURCE_DIR}/tools/run_with_fake_services.py
    ARGS $<TARGET_FILE:${name}>)
endfunction()
