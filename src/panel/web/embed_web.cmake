# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a C++ source that holds every file of the panel's pages, with its content type and an
# entity tag made of its hash, so the program serves them without the source tree and a reload
# costs a 304. Called at build time:
#   cmake -DBASE=<dir> -DFILES=<names, comma-separated> -DOUTPUT=<file.cpp> -P embed_web.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
  set(input "${BASE}/${name}")
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
  file(SHA256 "${input}" hash)
  string(SUBSTRING "${hash}" 0 20 tag)
  get_filename_component(extension "${name}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  elseif(extension STREQUAL ".png")
    set(type "image/png")
  else()
    message(FATAL_ERROR "no content type for ${name}")
  endif()
  string(APPEND arrays "constexpr char kFile${index}[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND entries "    {\"/${name}\", \"${type}\", \"\\\"${tag}\\\"\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the files of src/panel/web at build time; do not edit.\n"
  "#include \"panel/web_assets.h\"\n\n"
  "namespace tallowby::panel {\n"
  "namespace {\n"
  "${arrays}"
  "constexpr WebAsset kAssets[] = {\n${entries}};\n"
  "}  // namespace\n\n"
  "std::span<const WebAsset> WebAssets() { return kAssets; }\n"
  "}  // namespace tallowby::panel\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
