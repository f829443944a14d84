# Puts the page together in PAGE beside the linked program (blockbreak.js, .wasm, .data): the
# page's own files from SOURCE, the PNG icons of ICONS (when the desktop build made them), the
# manifest listing those icons, and the service worker, whose cache is named after a hash of all
# the other files. Any other file in PAGE is removed, so the folder is exactly what a static host
# serves.
#
# cmake -DSOURCE=<web folder> -DPAGE=<page folder> -DICONS=<icon folder> -P page.cmake
cmake_minimum_required(VERSION 3.20)

set(files blockbreak.js blockbreak.wasm blockbreak.data index.html host.js manifest.webmanifest)
foreach(name blockbreak.js blockbreak.wasm blockbreak.data)
  if(NOT EXISTS ${PAGE}/${name})
    message(FATAL_ERROR "page.cmake: ${PAGE}/${name} is missing (is the program linked?)")
  endif()
endforeach()

# Writes a file only when its text changes, so an unchanged page keeps its dates.
function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

foreach(name index.html host.js)
  file(READ ${SOURCE}/${name} text)
  write_if_changed(${PAGE}/${name} "${text}")
endforeach()

# The icons, by their sizes from the PNG header (width and height at bytes 16..23).
file(GLOB icon_paths ${ICONS}/*.png)
list(SORT icon_paths)
set(icon_entries "")
foreach(icon ${icon_paths})
  get_filename_component(name ${icon} NAME)
  file(READ ${icon} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  file(MAKE_DIRECTORY ${PAGE}/icons)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icon} ${PAGE}/icons/${name}
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND files icons/${name})
  if(icon_entries)
    string(APPEND icon_entries ",\n")
  endif()
  string(APPEND icon_entries
    "    { \"src\": \"icons/${name}\", \"sizes\": \"${width}x${height}\", \"type\": \"image/png\" }")
endforeach()
file(READ ${SOURCE}/manifest.webmanifest manifest)
string(REPLACE "%ICONS%" "${icon_entries}" manifest "${manifest}")
write_if_changed(${PAGE}/manifest.webmanifest "${manifest}")

# The service worker: the cache's name changes with any file's bytes.
set(digests "")
set(listed "")
foreach(name ${files})
  file(SHA256 ${PAGE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND listed "  '${name}',\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 version)
file(READ ${SOURCE}/sw.js worker)
string(REPLACE "%VERSION%" "${version}" worker "${worker}")
string(REPLACE "%FILES%" "${listed}" worker "${worker}")
write_if_changed(${PAGE}/sw.js "${worker}")
list(APPEND files sw.js)

# Nothing else stays in the page's folder.
file(GLOB_RECURSE present LIST_DIRECTORIES true RELATIVE ${PAGE} ${PAGE}/*)
foreach(name ${present})
  list(FIND files ${name} at)
  if(at EQUAL -1 AND NOT (name STREQUAL "icons" AND icon_paths))
    file(REMOVE_RECURSE ${PAGE}/${name})
  endif()
endforeach()
