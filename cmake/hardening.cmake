# Hardening of every target, as Debian builds its packages (dpkg-buildflags): fortified C library calls
# where the compiler optimises (without optimisation _FORTIFY_SOURCE only warns), a stack protector, and
# relocations made read-only before the program starts. The programs are position independent without a
# flag here: Debian's compilers link PIE by default and Qt compiles all code using it with -fPIC.
# The sanitizer builds leave fortification out: their own checks of the same calls replace it.
add_compile_options(-fstack-protector-strong)
if(NOT QV_SANITIZE AND NOT QV_FUZZ)
    add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro,-z,now)
