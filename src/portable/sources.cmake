# The portable sources: the standard library, zlib and the LZMA SDK's decoder only, so the same list builds the
# installer's lower layer, the native builder and the instrumented fuzz targets.
set(PX_PORTABLE_SOURCES
    package_reader.cpp
    executable_header.cpp
    temporary_name.cpp
    numbered_name.cpp
    install_path_map.cpp
    entry_crc32.cpp
    entry_stream.cpp
    lzma_chain.cpp
    entry_kinds.cpp
    x86_filter.cpp
    name_rules.cpp
    categories.cpp
    entry_paths.cpp
    record_verdict.cpp
    path_text.cpp
    command_line.cpp
    code_pages.cpp
    code_page_fit.cpp)
list(TRANSFORM PX_PORTABLE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
