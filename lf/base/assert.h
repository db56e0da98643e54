// Internal consistency checks of the library. They stay on in release builds: a
// failed check names its condition and module on standard error and ends the process.
#pragma once

[[noreturn]] void lfAssertFailed(const char *condition, const char *module, const char *file,
                                 int line);

#define LF_ASSERT(cond, module)                                                                    \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      lfAssertFailed(#cond, module, __FILE__, __LINE__);                                           \
  } while (0)

// As LF_ASSERT, reporting `text` as the condition.
#define LF_ASSERT_TEXT(cond, text, module)                                                         \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      lfAssertFailed(text, module, __FILE__, __LINE__);                                            \
  } while (0)
