# Copies the program's runtime files from dist/ into its folder:
#   cmake -DSOURCE=<dist folder> -DDEST=<program folder> -P InstallDist.cmake
# The program's own files (languages, manuals, version) are refreshed every
# time; the settings file is the user's once it exists and is only installed
# where none is.
if(NOT SOURCE OR NOT DEST)
  message(FATAL_ERROR "InstallDist.cmake needs SOURCE and DEST")
endif()
set(user_files "Ini/EvrinViewer.ini")

file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(f IN LISTS files)
  list(FIND user_files "${f}" is_user_file)
  if(is_user_file GREATER -1 AND EXISTS "${DEST}/${f}")
    continue()
  endif()
  get_filename_component(dir "${DEST}/${f}" DIRECTORY)
  file(COPY "${SOURCE}/${f}" DESTINATION "${dir}")
endforeach()
