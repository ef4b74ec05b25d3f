// The layout of a PE file: every stretch of its bytes in file order, by the
// structure that holds it (headers, section table, sections, certificates, overlay)
// or, between them, by the gap it is (the DOS stub, the padding before the PE
// header and after the section table, the gaps between sections).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ByteView.h"
#include "core/DetailList.h"

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

struct LayoutRegion {
    std::string name;
    ByteRange range;
};

// The regions of the file's first `file_size` bytes in file order; together they
// hold every byte. Structures that overlap keep their own ranges; a gap is only
// what none of them holds.
std::vector<LayoutRegion> FileLayout(const clsPE_Info& pe, ByteView file);

void AddLayoutTree(ViewContext& ctx, const clsPE_Info& pe);
void FillLayoutView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);

}  // namespace ostrel
