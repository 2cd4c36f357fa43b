# Read by cpack before it makes the packages: each package's description
# brings its own summary line, so the project's is not put in front of it.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
