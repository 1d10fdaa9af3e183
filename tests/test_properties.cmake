# Included by ctest after test discovery: which tests are kept apart, and which start first.
foreach(px_test IN LISTS unit_tests_TESTS e2e_tests_TESTS)
    # The tests share one Wine prefix, so those that change what it tells other programs are kept apart. The tests
    # that write the viewer's registry key never run two at a time.
    if(px_test MATCHES "^(HostFolder|InstallerRegistry|InstallerSilentRegistry)\\.")
        set_tests_properties("${px_test}" PROPERTIES RESOURCE_LOCK pexolan_registry)
    endif()
    # The display scale is the prefix's, read by every program as it starts: nothing else may start meanwhile.
    if(px_test MATCHES "^InstallerDisplayScale\\.")
        set_tests_properties("${px_test}" PROPERTIES RUN_SERIAL TRUE)
    endif()
    # Compressing their packages takes these seconds where most tests take a fraction of one, as do the dozen builds
    # of the code page cases: started first, they do
    # not leave one of them running alone at the end of a run that has no timings yet (a fresh clone's).
    if(px_test MATCHES "^(InstallerCompressed\\.|BuilderCodePageTables\\.BuildNames)")
        set_tests_properties("${px_test}" PROPERTIES COST 10)
    endif()
endforeach()
