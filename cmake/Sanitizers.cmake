# Project-wide sanitizer flags. float-cast-overflow is named explicitly since
# GCC's "undefined" group leaves it out.
if(FRAYWICK_SANITIZE STREQUAL "address")
  set(_fw_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
              -fno-omit-frame-pointer)
elseif(FRAYWICK_SANITIZE STREQUAL "thread")
  set(_fw_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT FRAYWICK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "FRAYWICK_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(DEFINED _fw_san)
  add_compile_options(${_fw_san})
  add_link_options(${_fw_san})
endif()
