# The site's icons and its service worker, included by the browser build
# (CMakeLists.txt) once the page and the program are in ${FOURFALL_SITE}.

# The icons come from the desktop icons' drawer, tools/make_icons.cpp, built
# for the build machine by a native build of that program alone: the browser
# build cannot run what emcc makes. CMAKE_BUILD_PARALLEL_LEVEL, when set,
# holds for it too.
include(ExternalProject)
set(host_dir ${CMAKE_CURRENT_BINARY_DIR}/host)
set(make_icons ${host_dir}/fourfall_make_icons)
ExternalProject_Add(fourfall_host_icon_tool
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_dir}
  CMAKE_ARGS -DFOURFALL_ICON_TOOL_ONLY=ON -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target fourfall_make_icons
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${make_icons}
  INSTALL_COMMAND "")

# icon-32.png is the favicon, icon-192.png also the home screen's icon on
# Apple's phones; the manifest names 192 and 512.
set(site_icon_sizes 32 192 512)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(site_icons)
set(copy_icons)
foreach(size ${site_icon_sizes})
  list(APPEND site_icons ${FOURFALL_SITE}/icon-${size}.png)
  list(APPEND copy_icons COMMAND ${CMAKE_COMMAND} -E copy
    ${icon_dir}/${size}x${size}/apps/fourfall.png ${FOURFALL_SITE}/icon-${size}.png)
endforeach()
# The manifest's maskable icons, opaque, for launchers that cut their own shape.
set(site_maskable_sizes 192 512)
set(maskable_dir ${CMAKE_CURRENT_BINARY_DIR}/icons-maskable)
foreach(size ${site_maskable_sizes})
  list(APPEND site_icons ${FOURFALL_SITE}/icon-maskable-${size}.png)
  list(APPEND copy_icons COMMAND ${CMAKE_COMMAND} -E copy
    ${maskable_dir}/${size}x${size}/apps/fourfall.png ${FOURFALL_SITE}/icon-maskable-${size}.png)
endforeach()
add_custom_command(OUTPUT ${site_icons}
  COMMAND ${make_icons} ${icon_dir} fourfall ${site_icon_sizes}
  COMMAND ${make_icons} --maskable ${maskable_dir} fourfall ${site_maskable_sizes}
  ${copy_icons}
  DEPENDS fourfall_host_icon_tool ${make_icons} VERBATIM)

# The service worker names every file of the site and a version made from
# their contents, so that a changed site replaces the cached one. It is
# written last, from the whole folder.
set(page_files)
foreach(file ${FOURFALL_PAGE_FILES})
  get_filename_component(name ${file} NAME)
  list(APPEND page_files ${FOURFALL_SITE}/${name})
endforeach()
set(worker_source ${CMAKE_CURRENT_LIST_DIR}/service_worker.js)
set(worker_script ${CMAKE_CURRENT_LIST_DIR}/write_service_worker.cmake)
add_custom_command(OUTPUT ${FOURFALL_SITE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${FOURFALL_SITE} -DSOURCE=${worker_source}
          -P ${worker_script}
  DEPENDS fourfall-web ${site_icons} ${page_files} ${worker_source} ${worker_script}
  VERBATIM)
add_custom_target(fourfall_site ALL DEPENDS ${FOURFALL_SITE}/sw.js)
