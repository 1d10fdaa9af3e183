# Included by ctest after test discovery: the tests share one Wine prefix, so those that change what it tells other
# programs are kept apart. The tests that write the viewer's registry key never run two at a time.
foreach(px_test IN LISTS unit_tests_TESTS e2e_tests_TESTS)
    if(px_test MATCHES "^(HostFolder|InstallerRegistry|InstallerSilentRegistry)\\.")
        set_tests_properties("${px_test}" PROPERTIES RESOURCE_LOCK pexolan_registry)
    endif()
    # The display scale is the prefix's, read by every program as it starts: nothing else may start meanwhile.
    if(px_test MATCHES "^InstallerDisplayScale\\.")
        set_tests_properties("${px_test}" PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
