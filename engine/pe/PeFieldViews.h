// The field views of the PE headers and tables: one row per stored field with its
// offset, size, value as stored and meaning (core/FieldList.h). Each writes the
// view's `fields` only; addresses are converted as the PE reader converts them.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

// "file offset 0x400" for an RVA the sections map, "not mapped" for one they do
// not, nothing for 0.
std::string RvaMeaning(const clsPE_Info& pe, uint64_t rva);
// The flag names of the file header's, the optional header's and a section
// header's characteristics ("EXECUTABLE_IMAGE | LARGE_ADDRESS_AWARE").
std::string FileCharacteristicNames(uint16_t characteristics);
std::string DllCharacteristicNames(uint16_t characteristics);
std::string SectionCharacteristicNames(uint32_t characteristics);

// The "pe" node: the signature, the file header and the optional header.
void FillHeaderFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
// The data-directory table ("directories"), and one entry of it (index from 0).
void FillDirectoryTableFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillDirectoryFields(ViewContext& ctx, const clsPE_Info& pe, int index, NodeView& out);
// The section table ("sections"), and one section header (position from 1).
void FillSectionTableFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillSectionFields(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
// The import descriptors of every module ("imp" under "exp_imp").
void FillImportDescriptorFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
// An imported module (position from 1): its descriptor, then per function its
// lookup and address table entries and its hint and name.
void FillImportModuleFields(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
// The export directory, then one row per used slot of the export address table.
void FillExportFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
// The CLI header ("dotnet"), the metadata root with its stream headers
// ("metadataheader") and one stream header (position from 1).
void FillDotNetFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillMetadataRootFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillDotNetStreamFields(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);

}  // namespace ostrel
