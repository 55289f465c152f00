# Checks that the runtime over its POSIX backend calls only POSIX.1-2008 functions: lists the
# functions its object files need from outside (nm -u) and fails on any C library function not
# named below. Run by ctest
# in the portable build (INTERRUPT_DEMO_PORTABLE_POSIX), where every switch of
# runtime/posix/system_features.h takes its portable form; a call that only some systems have
# belongs behind such a switch.
#
#   cmake -DNM=nm -DOBJECTS="a.o|b.o" -P check.cmake
#
# C++ symbols (the standard library's, the runtime's own) and the C++ ABI's helpers are not the
# backend's calls; the C++ standard library makes its own calls to the system.

cmake_minimum_required(VERSION 3.25)

# The POSIX.1-2008 functions the backend calls (setrlimit is of its XSI option). A new one is added
# here once it is checked to be POSIX.1-2008.
set(posix_functions
  _exit atexit close fcntl fstat getpgid getpgrp getppid getsid isatty kill memmove nanosleep open
  pause pthread_equal
  pthread_kill
  pthread_self pthread_sigmask raise read select
  setrlimit sigaction sigaddset sigdelset sigemptyset sigfillset sigismember sigpending sigwait
  strlen
  tcgetattr tcgetpgrp tcsetattr write
)
# Not calls of the backend's own: the C++ ABI, the linker's table of global offsets, and what the
# C++ standard library's inline code and the C library's errno, SIGRTMIN and SIGRTMAX expand to.
set(not_calls_regex
  "^(_Z|__cxa_|_Unwind_|__gxx_personality|_GLOBAL_OFFSET_TABLE_$|__errno_location$|__stack_chk_fail$|__libc_current_sigrt(min|max)$|pthread_(mutex|cond)_)")

string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} -u ${objects} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${objects}")
endif()
string(REGEX MATCHALL "U [^\n]+" undefined "${listing}")
set(unknown "")
foreach(entry IN LISTS undefined)
  string(SUBSTRING "${entry}" 2 -1 name)
  if(name MATCHES "${not_calls_regex}" OR name IN_LIST posix_functions)
    continue()
  endif()
  list(APPEND unknown ${name})
endforeach()
list(REMOVE_DUPLICATES unknown)
if(unknown)
  message(FATAL_ERROR "The POSIX backend calls what is not on its list of POSIX.1-2008 functions: "
                      "${unknown}")
endif()
list(LENGTH undefined count)
message(STATUS "The POSIX backend's calls: POSIX.1-2008 only (${count} references checked)")
