// Linked into the load-flow targets: a reader must not throw on malformed input
// (a damaged table yields what could be read), yet the load flow and the click
// handlers catch whatever is thrown, so such a throw would go unseen. Every
// throw but std::bad_alloc ends the run here as a finding, with the type named.
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <typeinfo>

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type,
                                         void (*destroy)(void*)) {
    if (*type != typeid(std::bad_alloc)) {
        std::fprintf(stderr, "==fuzz== exception of type %s thrown (readers must not throw)\n",
                     type->name());
        std::abort();
    }
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    static const Throw real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    // What AddressSanitizer's own hook does before the stack unwinds.
    __asan_handle_no_return();
    real(object, type, destroy);
    std::abort();
}
