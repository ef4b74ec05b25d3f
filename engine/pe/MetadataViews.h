// The nodes and views of the .NET metadata read on demand (pe/Metadata.h): every
// table with its rows decoded, the "#US", "#GUID" and "#Blob" heaps, the assembly's
// identity, the assemblies it references and its managed resources.
#pragma once

#include <string>

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

// Adds under "dotnet", after its other children: "metadatatables" with one child
// per present table ("mdtableN", N the table number), "usheap", "guidheap",
// "blobheap" for the heaps present, "assembly", "assemblyrefs" and
// "manifestresources" with one child per resource ("mresN"). Reads the row counts
// only; the rows are read when a view asks for them.
void AddMetadataTree(ViewContext& ctx, const clsPE_Info& pe);

// The views of the children of "dotnet" added above (by key); false for any other.
bool FillMetadataNodeView(ViewContext& ctx, const clsPE_Info& pe, const std::string& key,
                          NodeView& out);
// The rows of table `table`, every column decoded.
void FillMetadataTableView(ViewContext& ctx, const clsPE_Info& pe, int table, NodeView& out);
// Managed resource `position` (a ManifestResource row): its fields and its bytes.
void FillManagedResourceView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);

}  // namespace ostrel
