"$NVM_CMD" install 22.14.0
"$NVM_CMD" use 22.14.0
_windows_activate_node_version 22.14.0
