add_compile_options(-Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
if(KAVOREN_WERROR)
  add_compile_options(-Werror)
endif()
