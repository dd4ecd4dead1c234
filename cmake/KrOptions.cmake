# Compiler settings shared by every target of the project.

add_library(kr_warnings INTERFACE)
target_compile_options(kr_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
if(KRQOR_WERROR)
  target_compile_options(kr_warnings INTERFACE -Werror)
endif()

if(KRQOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Collects the sources of one folder; new files are picked up at the next build.
function(kr_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
