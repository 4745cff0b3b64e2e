/*
 * Turns error numbers and caught exceptions into the texts the engine reports. Each number goes
 * through knownErrno before an OSError stores it, and describeError sends plain system errors
 * through the same constructor, so both kinds read alike.
 */
#include "foundation/errors.h"

#include <cerrno>
#include <cstring>

int knownErrno(int number) {
  if (number <= 0) return EIO;
  return strerrorname_np(number) != nullptr ? number : EIO;
}

OSError::OSError(int number, std::string path, std::string source)
    : std::system_error(knownErrno(number), std::generic_category()),
      path_(std::move(path)),
      source_(std::move(source)) {
  // Read back after knownErrno, so that number and text agree: 0 gives "[Errno 5]", the value of
  // EIO on Linux.
  const int n = code().value();
  if (!source_.empty()) text_ = source_ + ": ";
  text_ += "[Errno " + std::to_string(n) + "] " + std::strerror(n);
  if (!path_.empty()) text_ += ": '" + path_ + "'";
}

void throwErrno(const std::string& path) {
  throw OSError(errno, path);
}
void throwErrno(int number, const std::string& path) {
  throw OSError(number, path);
}

ErrorDescription describeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EngineError& e) {
    return {"EngineError", e.message};
  } catch (const Disconnected& e) {
    return {"Disconnected", e.message};
  } catch (const RuntimeFailure& e) {
    return {e.kind, e.message};
  } catch (const Busy& e) {
    return {"Busy", e.message};
  } catch (const Cancelled& e) {
    return {"Cancelled", "Cancelled"};
  } catch (const OSError& e) {
    // Must be caught before std::system_error, its base, whose handler would rebuild the text
    // without path and source.
    return {"OSError", e.what()};
  } catch (const std::system_error& e) {
    return {"OSError", OSError(e.code().value()).what()};
  } catch (const FormatError& e) {
    return {"FormatError", e.message};
  } catch (const std::exception& e) {
    return {"Error", e.what()};
  } catch (...) {
    return {"Error", "unknown failure"};
  }
}
