# Unity groups: the sources of a target are compiled a few at a time, so
# that the headers they share are read and their inline code generated once
# per group rather than once per source (-DZIZI_UNITY=OFF compiles each
# source by itself).
#
# A source's group follows from a hash of its path inside the target's
# folder, and the number of groups is fixed per target: a new source joins
# one group and leaves every other source where it was.
#
# Sources of one group share one translation unit, so their file-local
# names (anonymous namespaces, static functions, constants, macros, using
# directives) must not clash. A clash shows as a redefinition or an
# ambiguous name in a file unity_<target>_<n>_cxx.cxx of the build tree,
# whose #include lines list the group. Two file-local functions of one name
# but different parameters compile together silently, and a call may then
# pick the other file's: treat them as a clash too. A source that clashes
# with a group-mate, and whose clashing name is not simply renamed, is
# compiled by itself: add its path (relative to the target's folder) to the
# APART list of the zizi_unity_groups() call of its target.
option(ZIZI_UNITY "Compile each target's sources in unity groups" ON)

# zizi_unity_groups(target groups [APART path...]); a target given no
# number of groups (a folder new to the build) compiles each source apart.
function(zizi_unity_groups target groups)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "" "APART")
  if(NOT ZIZI_UNITY OR NOT groups)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(_src IN LISTS _srcs)
    if(NOT _src MATCHES "\\.(cpp|c)$")
      continue()
    endif()
    get_filename_component(_abs "${_src}" ABSOLUTE BASE_DIR "${_dir}")
    file(RELATIVE_PATH _rel "${_dir}" "${_abs}")
    if(_rel IN_LIST _arg_APART)
      continue()
    endif()
    string(MD5 _hash "${_rel}")
    string(SUBSTRING "${_hash}" 0 6 _hash)
    math(EXPR _group "0x${_hash} % ${groups}")
    set_source_files_properties("${_abs}" TARGET_DIRECTORY ${target}
                                PROPERTIES UNITY_GROUP "${target}_${_group}")
  endforeach()
endfunction()
