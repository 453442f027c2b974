# SPDX-License-Identifier: MIT
# Reads targets.tsv, the table of the targets (its header comment says what each column holds).

set(NUBRIX_TARGETS_TABLE ${CMAKE_CURRENT_LIST_DIR}/../targets.tsv)

# nubrix_target_row(COLUMN VALUE PREFIX): for the first row whose COLUMN is VALUE, sets PREFIX_<column> to
# each field ("-" read as empty, a list of words as a CMake list) and PREFIX_found to TRUE; PREFIX_found is
# FALSE where no row has it. A row of another number of fields than the header, or an unknown COLUMN, stops
# configure.
function(nubrix_target_row column value prefix)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NUBRIX_TARGETS_TABLE})
  file(STRINGS ${NUBRIX_TARGETS_TABLE} lines REGEX "^[^#]")
  list(POP_FRONT lines header)
  string(REPLACE "\t" ";" header "${header}")
  list(LENGTH header count)
  list(FIND header ${column} key)
  if(key LESS 0)
    message(FATAL_ERROR "nubrix: ${NUBRIX_TARGETS_TABLE} has no column ${column}")
  endif()
  set(${prefix}_found FALSE PARENT_SCOPE)
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields n)
    if(NOT n EQUAL count)
      message(FATAL_ERROR "nubrix: ${NUBRIX_TARGETS_TABLE}: ${n} fields, not the header's ${count}: ${line}")
    endif()
    list(GET fields ${key} field)
    if(field STREQUAL value)
      foreach(name field IN ZIP_LISTS header fields)
        if(field STREQUAL "-")
          set(field "")
        endif()
        string(REPLACE " " ";" field "${field}")
        set(${prefix}_${name} "${field}" PARENT_SCOPE)
      endforeach()
      set(${prefix}_found TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
