# KAVOREN_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer.
# KAVOREN_TSAN: ThreadSanitizer (cannot be combined with the address sanitizer).
if(KAVOREN_SANITIZE AND KAVOREN_TSAN)
  message(FATAL_ERROR "KAVOREN_SANITIZE and KAVOREN_TSAN exclude each other: use two build folders")
endif()
if(KAVOREN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KAVOREN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # GCC's flow analysis under the thread sanitizer reports QString members of a std::variant
  # built in a braced argument list as maybe uninitialized; the plain build and the address
  # sanitizer build keep the warning as an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()
