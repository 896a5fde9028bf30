/*
 * Grows a buffer in place by reserving address space with mmap and opening it page by page with
 * mprotect. Calls run reserve, commit, write through data(), then release, which hands the pages
 * to a PageArray that unmaps them when destroyed. The usable part is always a page-aligned prefix
 * of the reservation.
 */
#include "varmo/base/container/GrowingBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <limits>

namespace varmo::base::container {

namespace {

// With 4096-byte pages, 4097 gives 8192 and 0 stays 0.
std::size_t roundUp(std::size_t bytes, std::size_t page) { return (bytes + page - 1) / page * page; }

// An array over pages of a GrowingBlock: the pages go back when it goes.
class PageArray : public ByteArray {
public:
    // Passing true for borrowed keeps ByteArray from calling delete[] on memory that came from
    // mmap.
    PageArray(unsigned char* begin, unsigned int length, std::size_t mapped)
        : ByteArray(begin, length, true), _pages(begin), _mapped(mapped) {}
    ~PageArray() override { ::munmap(_pages, _mapped); }
    PageArray(PageArray const&) = delete;
    PageArray& operator=(PageArray const&) = delete;

private:
    unsigned char* _pages;
    std::size_t _mapped;
};

}  // namespace

std::size_t GrowingBlock::PageSize() {
    static std::size_t const page = [] {
        long const size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return page;
}

bool GrowingBlock::reserve(std::size_t limit) {
    reset();
    // mmap rejects a zero length, so a limit of 0 still reserves one page.
    std::size_t const room = roundUp(limit == 0 ? 1 : limit, PageSize());
    // Unusable pages are no commitment of memory: only the usable part
    // counts against what the system may promise.
    void* const begin = ::mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (begin == MAP_FAILED) {
        return false;
    }
    _begin = static_cast<unsigned char*>(begin);
    _reserved = room;
    return true;
}

bool GrowingBlock::commit(std::size_t bytes) {
    if (_begin == nullptr || bytes > _reserved) {
        return false;
    }
    // Cannot pass the room, since _reserved is itself a whole number of pages.
    std::size_t const wanted = roundUp(bytes, PageSize());
    if (wanted <= _committed) {
        return true;
    }
    // Only the pages past the usable prefix change, so bytes already written stay untouched.
    if (::mprotect(_begin + _committed, wanted - _committed, PROT_READ | PROT_WRITE) != 0) {
        return false;
    }
    _committed = wanted;
    return true;
}

std::shared_ptr<ByteArray> GrowingBlock::release(std::size_t length) {
    if (_begin == nullptr || length > _committed || length > std::numeric_limits<unsigned int>::max()) {
        return nullptr;
    }
    std::size_t const kept = roundUp(length == 0 ? 1 : length, PageSize());
    if (kept < _reserved) {
        ::munmap(_begin + kept, _reserved - kept);
    }
    auto array = std::make_shared<PageArray>(_begin, static_cast<unsigned int>(length), kept);
    // The array now owns the mapping; forgetting it here keeps reset() from unmapping it a second
    // time.
    _begin = nullptr;
    _reserved = 0;
    _committed = 0;
    return array;
}

void GrowingBlock::reset() {
    if (_begin != nullptr) {
        ::munmap(_begin, _reserved);
    }
    _begin = nullptr;
    _reserved = 0;
    _committed = 0;
}

}  // namespace varmo::base::container
