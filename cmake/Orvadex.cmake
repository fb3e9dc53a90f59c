# Shared build rules: warnings, sanitizers, fast linking, precompiled headers, helpers for
# subsystem libraries and test executables.

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Winvalid-pch)

find_program(ORVADEX_LLD ld.lld)
if(ORVADEX_LLD)
    add_link_options(-fuse-ld=lld)
endif()

if(ORVADEX_SANITIZE)
    # The checked build is compiled on small CI machines: -O1 is what the sanitizers are tuned
    # for, and line tables (-g1) are all their reports need. Full debug information made every
    # object and the precompiled headers several times larger and the build a third slower.
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
        set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
        set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    endif()
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(ORVADEX_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Fuzzing builds (clang, -DORVADEX_FUZZ=ON): every library is instrumented for coverage, so that
# libFuzzer is guided through the parsers inside them and not only through the target's own file.
if(ORVADEX_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Two precompiled-header holders: every subsystem library and test reuses one of them, so the
# Qt headers are parsed twice per build instead of once per target.
add_library(orvadex_pch_core STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(orvadex_pch_core PUBLIC Qt6::Core)
target_precompile_headers(orvadex_pch_core PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)

add_library(orvadex_pch_gui STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(orvadex_pch_gui PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
target_precompile_headers(orvadex_pch_gui PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_gui.h)

# A test's own source is large, template-heavy Qt Test code. In the checked build it is compiled
# without optimisation and without the sanitizers' instrumentation, which cost about a third of its
# compile time and check nothing of the console: the libraries it exercises keep both, and the
# executable still links the sanitizer runtimes. Thread-sanitizer and fuzzing builds keep the
# instrumentation everywhere.
function(orvadex_plain_test_code target)
    if(NOT ORVADEX_SANITIZE OR ORVADEX_TSAN OR ORVADEX_FUZZ)
        return()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
        list(FILTER options EXCLUDE REGEX "^-fsanitize")
        set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options})
    endif()
    target_compile_options(${target} PRIVATE -O0)
endfunction()

# The tests' header holder, compiled as the tests are.
if(ORVADEX_BUILD_TESTS)
    add_library(orvadex_pch_test STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
    # Every Qt module a test gets through the console's libraries: Qt Test's own header includes
    # parts by the modules defined, so the header holds only for tests with the same set.
    target_link_libraries(orvadex_pch_test PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Sql
                                                  Qt6::Xml Qt6::Multimedia Qt6::Test)
    target_precompile_headers(orvadex_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_test.h)
    orvadex_plain_test_code(orvadex_pch_test)
endif()

# clang stamps a precompiled header with its headers' modification times and refuses it when they
# differ, as they do in every fresh clone: without the stamp the compiler cache can serve it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    foreach(holder orvadex_pch_core orvadex_pch_gui orvadex_pch_test)
        if(TARGET ${holder})
            target_compile_options(${holder} PRIVATE -Xclang -fno-pch-timestamp)
        endif()
    endforeach()
endif()

# Unity build of the console's own libraries: a batch of a library's sources is compiled as one
# unit, so the precompiled header is loaded and the common Qt templates are instantiated once per
# batch instead of once per file. Test executables have one source each and stay as they are.
# A change to one file recompiles its whole batch, so it pays in clean builds only.
option(ORVADEX_UNITY "Compile the console's libraries as unity batches" OFF)
set(ORVADEX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of a library")

# orvadex_unity_build(<target>...): the unity build for libraries made outside orvadex_add_library.
function(orvadex_unity_build)
    if(ORVADEX_UNITY)
        set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVADEX_UNITY_BATCH_SIZE})
    endif()
endfunction()

# orvadex_add_library(<name> [GUI] SOURCES ... [LIBS ...])
# One static library per subsystem folder. GUI marks libraries that may include QtWidgets.
function(orvadex_add_library name)
    cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    set_property(GLOBAL APPEND PROPERTY ORVADEX_LIBRARIES ${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/sdk)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
    orvadex_unity_build(${name})
    if(A_GUI)
        target_link_libraries(${name} PUBLIC Qt6::Widgets)
        target_precompile_headers(${name} REUSE_FROM orvadex_pch_gui)
    else()
        target_link_libraries(${name} PUBLIC Qt6::Core)
        target_precompile_headers(${name} REUSE_FROM orvadex_pch_core)
    endif()
endfunction()

# orvadex_link_console(<target> <libs>...): links the libraries, or in a build with the shared
# bundle (ORVADEX_SHARED_TESTS) the bundle in place of those it holds.
function(orvadex_link_console name)
    set(libs ${ARGN})
    if(TARGET orvadex_bundle)
        get_property(bundled GLOBAL PROPERTY ORVADEX_BUNDLED)
        set(libs "")
        foreach(lib IN LISTS ARGN)
            if(lib IN_LIST bundled)
                list(APPEND libs orvadex_bundle)
            else()
                list(APPEND libs ${lib})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES libs)
        # The emulator's headers come with its library, which the bundle now stands in for.
        if(orvadexemulator IN_LIST ARGN)
            target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/emulator)
        endif()
    endif()
    target_link_libraries(${name} PRIVATE ${libs})
endfunction()

# orvadex_add_test(<name> LABEL <subsystem> SOURCES ... [LIBS ...] [TIMEOUT s] [PARTS n] [PROCESSORS n])
# One Qt Test executable per unit, run offscreen in a home folder of its own. PARTS registers the
# executable as n tests that run side by side, each told its part in ORVADEX_TEST_PART ("k/n"),
# for a long data-driven test that keeps every n-th row. PROCESSORS is how many cores the test
# keeps busy (an emulator's device threads, decoders and the console's workers together), so that
# "ctest -j N" counts them and does not start several such tests on the same cores at once.
# TIMEOUT is sized for the sanitized build with every core running three tests, where a test
# that keeps one core busy for a few seconds alone has taken forty times as long: 600 s by
# default, 900 s for a test that takes twenty seconds or more alone. run-test.sh ends a test a
# little before it, so that the log shows the function running and every thread's stack; Qt Test's
# limit per test function is raised past it, not its own five minutes.
function(orvadex_add_test name)
    cmake_parse_arguments(A "" "LABEL;TIMEOUT;PARTS;PROCESSORS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    orvadex_link_console(${name} Qt6::Test Qt6::Widgets ${A_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/sdk)
    # No build paths compiled in (tests find the console's folder at run time: programdir.h), so
    # one compiler cache serves the tests of every checkout.
    orvadex_plain_test_code(${name})
    target_precompile_headers(${name} REUSE_FROM orvadex_pch_test)
    # A test's own moc output goes into its source file ("tst_x.moc"), which leaves the generated
    # mocs_compilation.cpp empty; loading the precompiled header for it cost more than all else.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 600)
    endif()
    if(NOT A_PROCESSORS)
        set(A_PROCESSORS 1)
    endif()
    if(NOT A_PARTS)
        add_test(NAME ${name}
                 COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/run-test.sh --limit=${A_TIMEOUT} $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT} PROCESSORS ${A_PROCESSORS})
        return()
    endif()
    foreach(part RANGE 1 ${A_PARTS})
        add_test(NAME ${name}_${part}
                 COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/run-test.sh --limit=${A_TIMEOUT} $<TARGET_FILE:${name}>)
        set_tests_properties(${name}_${part} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
                             PROCESSORS ${A_PROCESSORS} ENVIRONMENT "ORVADEX_TEST_PART=${part}/${A_PARTS}")
    endforeach()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order.
function(orvadex_add_subfolders)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT entries)
    foreach(dir IN LISTS entries)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# orvadex_add_bundle(): with ORVADEX_SHARED_TESTS, one shared library holding every subsystem
# library and the SDK's static parts. Test executables link it in place of those libraries, so
# that each of them does not carry its own sanitized copy of the whole console (gigabytes of disk
# and most of the link time otherwise). The console itself stays statically linked.
function(orvadex_add_bundle)
    if(NOT ORVADEX_SHARED_TESTS)
        return()
    endif()
    get_property(libs GLOBAL PROPERTY ORVADEX_LIBRARIES)
    list(APPEND libs orvadexproto orvadexmedia orvadexjson zkplaysink orvadexemulator)
    add_library(orvadex_bundle SHARED ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
    set_target_properties(orvadex_bundle PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set(archives "")
    set(external "")
    foreach(lib IN LISTS libs)
        list(APPEND archives $<TARGET_FILE:${lib}>)
        get_target_property(deps ${lib} LINK_LIBRARIES)
        foreach(dep IN LISTS deps)
            if(deps AND NOT dep IN_LIST libs)
                list(APPEND external ${dep})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES external)
    add_dependencies(orvadex_bundle ${libs})
    target_link_options(orvadex_bundle PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive)
    # Linked again the usual way for the Qt resource objects and the outside libraries they need.
    target_link_libraries(orvadex_bundle PRIVATE ${libs})
    target_link_libraries(orvadex_bundle INTERFACE ${external})
    target_include_directories(orvadex_bundle INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/sdk)
    set_property(GLOBAL PROPERTY ORVADEX_BUNDLED ${libs})
endfunction()
