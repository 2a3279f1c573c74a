# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# The browser build: the painter and the slideshow compiled to WebAssembly by Debian's
# emscripten, for the page in web/. Two flavours, each in a build folder of its own
# (scripts/setup-web.sh makes both):
#   KOLDAR_WEB_THREADS=OFF  one thread, for any page;
#   KOLDAR_WEB_THREADS=ON   the painter's engine with worker threads (Web Workers), which
#                           need shared memory: only a cross-origin isolated page has it.
# Both run the program on the page's own thread under ASYNCIFY (display_web.cpp) and put
# their programs into KOLDAR_WEB_SITE/one or KOLDAR_WEB_SITE/threads, beside the page.
# No tests or benchmarks here: they run in the native build.
set(BUILD_TESTING OFF CACHE BOOL "Build the tests and the benchmarks" FORCE)
option(KOLDAR_WEB_THREADS "Browser build with worker threads" OFF)
set(KOLDAR_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Folder of the page that is served")

# WebAssembly SIMD: the engine's vector kernel runs in 128-bit vectors.
add_compile_options(-msimd128)
if(KOLDAR_WEB_THREADS)
  add_compile_options(-pthread)
  set(koldar_web_flavour threads)
else()
  set(koldar_web_flavour one)
endif()
set(CMAKE_EXECUTABLE_SUFFIX .js)
# The build-time tools are native programs: the icon file comes from a native build
# (scripts/setup-web.sh makes one in build-web/native).
set(KOLDAR_ICON_FILE "" CACHE FILEPATH "The icon file KOLDAR.SPR of a native build")
if(NOT EXISTS "${KOLDAR_ICON_FILE}")
  message(FATAL_ERROR "The browser build needs KOLDAR_ICON_FILE, the icon file of a native build")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/KOLDAR.SPR
  COMMAND ${CMAKE_COMMAND} -E copy ${KOLDAR_ICON_FILE} ${CMAKE_BINARY_DIR}/KOLDAR.SPR
  DEPENDS ${KOLDAR_ICON_FILE})
add_custom_target(icon_file DEPENDS ${CMAKE_BINARY_DIR}/KOLDAR.SPR)

# Link options of the two programs and their place in the site.
function(koldar_web_programs)
  set(site ${KOLDAR_WEB_SITE}/${koldar_web_flavour})
  set(options
    -sASYNCIFY -sASYNCIFY_IMPORTS=['web_sleep']
    -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']
    -sENVIRONMENT=web,worker)
  # The workers start with the page, so that the first pass finds them running. Shared
  # memory cannot grow without slowing the page's own code: it is fixed, with room for
  # a worker's small stack on every thread of a large machine.
  if(KOLDAR_WEB_THREADS)
    list(APPEND options -pthread -sPTHREAD_POOL_SIZE=navigator.hardwareConcurrency
         -sDEFAULT_PTHREAD_STACK_SIZE=512KB -sINITIAL_MEMORY=256MB)
  else()
    list(APPEND options -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB)
  endif()
  # The slideshow draws no pictures of its own: the page runs it in one thread always.
  set(programs koldar)
  if(KOLDAR_WEB_THREADS)
    set_target_properties(slideshow PROPERTIES EXCLUDE_FROM_ALL ON)
  else()
    list(APPEND programs slideshow)
  endif()
  set(outputs)
  foreach(program ${programs})
    target_link_options(${program} PRIVATE ${options})
    list(APPEND outputs $<TARGET_FILE_DIR:${program}>/${program}.js $<TARGET_FILE_DIR:${program}>/${program}.wasm)
    if(KOLDAR_WEB_THREADS)
      list(APPEND outputs $<TARGET_FILE_DIR:${program}>/${program}.worker.js)
    endif()
  endforeach()
  add_custom_target(web_programs ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
    COMMAND ${CMAKE_COMMAND} -E copy ${outputs} ${site}/)
  add_dependencies(web_programs ${programs})
  # The painter finds its icon file beside the program: /program/koldar in the page's
  # file system (the page links /proc/self/exe there).
  target_link_options(koldar PRIVATE --embed-file ${CMAKE_BINARY_DIR}/KOLDAR.SPR@/program/KOLDAR.SPR)
  set_property(TARGET koldar APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/KOLDAR.SPR)
  # The page itself.
  file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*)
  # The manual, which the page's help links to.
  list(APPEND page_files ${CMAKE_SOURCE_DIR}/README.md)
  # The manifest's app icons: the painter's menu icon, made by the native build beside its
  # icon file.
  get_filename_component(native_build ${KOLDAR_ICON_FILE} DIRECTORY)
  set(app_icons)
  foreach(size IN ITEMS 128 256)
    set(icon ${native_build}/icons/hicolor/${size}x${size}/apps/koldar.png)
    if(NOT EXISTS "${icon}")
      message(FATAL_ERROR "The browser build needs the native build's menu icons (${icon})")
    endif()
    list(APPEND app_icons ${icon})
  endforeach()
  add_custom_target(web_page ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KOLDAR_WEB_SITE}
    COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${KOLDAR_WEB_SITE}/
    COMMAND ${CMAKE_COMMAND} -E copy ${native_build}/icons/hicolor/128x128/apps/koldar.png
            ${KOLDAR_WEB_SITE}/koldar-128.png
    COMMAND ${CMAKE_COMMAND} -E copy ${native_build}/icons/hicolor/256x256/apps/koldar.png
            ${KOLDAR_WEB_SITE}/koldar-256.png
    DEPENDS ${page_files} ${app_icons})
endfunction()
