# The Python package orvik_emulator (python/) for Debian's python3: the module and the
# metadata pip would write beside it, so that importlib.metadata knows the distribution and
# pytest finds the plugin through its pytest11 entry point. Name, version and summary come
# from python/pyproject.toml, so pip and this install describe the same distribution.

set(ORVIK_PYTHON_SOURCE ${PROJECT_SOURCE_DIR}/python)
set(ORVIK_PYTHON_DIR lib/python3/dist-packages
    CACHE STRING "Where the Python package goes, below the install prefix")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVIK_PYTHON_SOURCE}/pyproject.toml)

file(READ ${ORVIK_PYTHON_SOURCE}/pyproject.toml ORVIK_PYPROJECT)
foreach(field name version description requires-python)
  if(NOT ORVIK_PYPROJECT MATCHES "\n${field} = \"([^\"]*)\"")
    message(FATAL_ERROR "python/pyproject.toml has no ${field}")
  endif()
  string(MAKE_C_IDENTIFIER ${field} key)
  set(ORVIK_PYTHON_${key} "${CMAKE_MATCH_1}")
endforeach()
if(NOT ORVIK_PYPROJECT MATCHES "\\[project\\.entry-points\\.pytest11\\]\n([^\n]+)")
  message(FATAL_ERROR "python/pyproject.toml has no pytest11 entry point")
endif()
string(REPLACE "\"" "" ORVIK_PYTHON_PLUGIN "${CMAKE_MATCH_1}")

string(REPLACE "-" "_" ORVIK_PYTHON_DIST_NAME ${ORVIK_PYTHON_name})
set(ORVIK_PYTHON_DIST_INFO ${PROJECT_BINARY_DIR}/python/${ORVIK_PYTHON_DIST_NAME}-${ORVIK_PYTHON_version}.dist-info)
file(WRITE ${ORVIK_PYTHON_DIST_INFO}/METADATA
     "Metadata-Version: 2.1\n"
     "Name: ${ORVIK_PYTHON_name}\n"
     "Version: ${ORVIK_PYTHON_version}\n"
     "Summary: ${ORVIK_PYTHON_description}\n"
     "Requires-Python: ${ORVIK_PYTHON_requires_python}\n")
file(WRITE ${ORVIK_PYTHON_DIST_INFO}/entry_points.txt "[pytest11]\n${ORVIK_PYTHON_PLUGIN}\n")
file(WRITE ${ORVIK_PYTHON_DIST_INFO}/top_level.txt "orvik_emulator\n")
file(WRITE ${ORVIK_PYTHON_DIST_INFO}/INSTALLER "dpkg\n")

install(DIRECTORY ${ORVIK_PYTHON_SOURCE}/orvik_emulator
        DESTINATION ${ORVIK_PYTHON_DIR} COMPONENT python
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
install(DIRECTORY ${ORVIK_PYTHON_DIST_INFO} DESTINATION ${ORVIK_PYTHON_DIR} COMPONENT python)
