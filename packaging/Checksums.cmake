# Writes OUTPUT in sha256sum's form ("<hash>  <name>", CRLF, which sha256sum -c reads too),
# one line for each of FILES, by file name only.
set(text "")
foreach(file IN LISTS FILES)
  file(SHA256 ${file} hash)
  get_filename_component(name ${file} NAME)
  string(APPEND text "${hash}  ${name}\r\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
