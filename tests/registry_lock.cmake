# Included by ctest after test discovery: the tests that write the viewer's registry key share one Wine prefix,
# so no two of them may run at the same time.
foreach(px_test IN LISTS unit_tests_TESTS e2e_tests_TESTS)
    if(px_test MATCHES "^(HostFolder|InstallerRegistry)\\.")
        set_tests_properties("${px_test}" PROPERTIES RESOURCE_LOCK pexolan_registry)
    endif()
endforeach()
