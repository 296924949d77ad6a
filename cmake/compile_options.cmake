# The language and warnings of every build of the tree's sources, the
# programs' and the fuzz targets' alike. KIVELTON_WERROR makes a warning an
# error: CI turns it on, a user's build leaves it off, so that a newer
# compiler's new warning does not stop the build.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
option(KIVELTON_WERROR "Treat compiler warnings as errors (CI)" OFF)
add_compile_options(-Wall -Wextra)
if(KIVELTON_WERROR)
  add_compile_options(-Werror)
endif()
