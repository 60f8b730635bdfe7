// Builds <redfish/module_information.hpp> from the catalog data file, the document data and the
// translation files.
#include "catalog_data.hpp"
#include "compact_json_writer.hpp"
#include "document_builder.hpp"
#include "document_data.hpp"
#include "header_writer.hpp"

#include <exception>
#include <fstream>
#include <iostream>

namespace catalog_data = tarvolin::monitoring_modules::catalog_data;
namespace generator = tarvolin::monitoring_modules::module_information_generator;

int main(int argc, char** argv) {
    // argv[0] is the program name, so four arguments make five.
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " <catalog.tsv> <document.json> <text directory> <output header>\n";
        return 2;
    }
    try {
        const auto catalog = catalog_data::read_catalog(argv[1]);
        const auto data = generator::read_document_data(argv[2]);
        // The document is complete before the output is opened, so bad input leaves an existing
        // header as it was.
        const auto document = generator::write_compact_json(generator::build_document(data, catalog, argv[3]));

        std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
        out << generator::render_module_information_header(document);
        // Closing flushes the buffer, so a write that fails only then, such as on a full disk,
        // shows in the check below; a failed open is caught there as well.
        out.close();
        if (!out) {
            std::cerr << argv[0] << ": cannot write " << argv[4] << '\n';
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
