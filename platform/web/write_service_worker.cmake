# Writes SITE/sw.js: the list of the site's files and a version made from
# their names and contents, then the service worker from SOURCE.
# Usage: cmake -DSITE=FOLDER -DSOURCE=service_worker.js -P write_service_worker.cmake
if(NOT IS_DIRECTORY "${SITE}" OR NOT EXISTS "${SOURCE}")
  message(FATAL_ERROR "usage: cmake -DSITE=FOLDER -DSOURCE=FILE -P write_service_worker.cmake")
endif()

file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM names sw.js sw.js.part)
list(SORT names)
set(sums "")
set(list "")
foreach(name ${names})
  file(SHA256 "${SITE}/${name}" sum)
  string(APPEND sums "${name} ${sum}\n")
  string(REPLACE "\\" "\\\\" quoted "${name}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  if(list)
    string(APPEND list ",\n")
  endif()
  string(APPEND list "  \"${quoted}\"")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING "${version}" 0 16 version)

file(READ "${SOURCE}" worker)
file(WRITE "${SITE}/sw.js.part"
  "// Written by the build: the site's files and their version.\n"
  "\"use strict\";\n"
  "const SITE_VERSION = \"${version}\";\n"
  "const SITE_FILES = [\n${list}\n];\n\n"
  "${worker}")
file(RENAME "${SITE}/sw.js.part" "${SITE}/sw.js")
