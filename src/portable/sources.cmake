# The portable sources: the standard library, zlib and the LZMA SDK's decoder only, so the same list builds the
# installer's lower layer, the native builder and the instrumented fuzz targets.
# Those that run once per start, per package, per entry or per piece of an entry, which the shipped installer builds
# for size:
set(PX_PORTABLE_SIZE_SOURCES
    package_reader.cpp
    executable_header.cpp
    temporary_name.cpp
    entry_stream.cpp
    lzma_chain.cpp
    entry_kinds.cpp
    name_rules.cpp
    categories.cpp
    entry_paths.cpp
    record_verdict.cpp
    verdict_words.cpp
    path_text.cpp
    command_line.cpp
    code_pages.cpp
    code_page_fit.cpp)
# and the rest: the CRC-32 and the x86 branch filter, which run for every byte.
set(PX_PORTABLE_SOURCES
    ${PX_PORTABLE_SIZE_SOURCES}
    entry_crc32.cpp
    x86_filter.cpp)
list(TRANSFORM PX_PORTABLE_SIZE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM PX_PORTABLE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
