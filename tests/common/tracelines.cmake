# cmake -DSOURCE_DIR=<folder> -P tracelines.cmake
# Fails when a source file under SOURCE_DIR writes a trace past the logging categories: a plain
# qDebug, printf or std::cout/cerr reaches standard error whatever QT_LOGGING_RULES says.
# Traces use qCDebug(<the subsystem's category>) from common/zklogcategories.h.
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR \"${SOURCE_DIR}\" is not a folder")
endif()

file(GLOB_RECURSE sources LIST_DIRECTORIES false "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
list(SORT sources)

# CMake regular expressions have no word boundary: "not a name character" stands in for it, so
# qCDebug, snprintf and QString::asprintf stay allowed.
set(plain_trace "(^|[^A-Za-z0-9_])(qDebug[ \t]*\\(|printf[ \t]*\\(|fprintf[ \t]*\\([ \t]*stderr|std::(cout|cerr|clog)[^A-Za-z0-9_])")

set(found "")
foreach(file IN LISTS sources)
    file(STRINGS "${file}" lines REGEX "${plain_trace}")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        # A comment that names the call is no trace.
        if(line MATCHES "^//")
            continue()
        endif()
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
        string(APPEND found "  ${name}: ${line}\n")
    endforeach()
endforeach()

if(found)
    message(FATAL_ERROR "Plain traces bypass the logging categories; use qCDebug(<category>) "
                        "from common/zklogcategories.h:\n${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files, no plain trace")
