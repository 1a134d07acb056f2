# Warnings for every target of the project.
function(fraywick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align
                                           -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(FRAYWICK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
