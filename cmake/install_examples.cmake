# Installs the examples as the source holds them, never what a run wrote beside them (log.txt,
# an editor's project and autosave, a screenshot). Run by `cmake --install` (install(CODE)
# sets SOURCE_DIR and DESTINATION first). In a git checkout it installs the files git tracks,
# read now so that a file added since configuring counts; elsewhere (a source archive) the
# whole folder but those files.
set(examples ${SOURCE_DIR}/examples)
execute_process(COMMAND git -C ${SOURCE_DIR} ls-files -- examples
  RESULT_VARIABLE git_status OUTPUT_VARIABLE tracked ERROR_QUIET
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(git_status EQUAL 0 AND NOT tracked STREQUAL "")
  string(REPLACE "\n" ";" tracked "${tracked}")
  foreach(file IN LISTS tracked)
    get_filename_component(name ${file} NAME)
    # A file deleted but not yet committed is not there to install.
    if(EXISTS ${SOURCE_DIR}/${file} AND NOT name STREQUAL ".gitignore")
      string(REGEX REPLACE "^examples/" "" relative ${file})
      get_filename_component(folder ${relative} DIRECTORY)
      file(INSTALL ${SOURCE_DIR}/${file} DESTINATION ${DESTINATION}/${folder})
    endif()
  endforeach()
else()
  file(INSTALL ${examples}/ DESTINATION ${DESTINATION}
    PATTERN .gitignore EXCLUDE PATTERN log.txt EXCLUDE PATTERN sync-project.json* EXCLUDE
    PATTERN *.tmp* EXCLUDE PATTERN *.partial EXCLUDE)
endif()
