// lumetraMail: the administrators' mail tool (see MailTool.h).
#include <iostream>
#include <string>
#include <vector>

#include "MailTool.h"

int main(int argc, char** argv) {
    return lmv::mailtool::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
}
