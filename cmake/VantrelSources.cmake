# Modules gather their sources by folder, so adding a class never means editing a list.
function(vantrel_glob_sources out dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${files} PARENT_SCOPE)
endfunction()
