#!/usr/bin/python3
"""Serveur Modbus TCP des tests, sur 127.0.0.1 seulement.

Le port est choisi par le système et écrit sur la sortie ("PORT n") dès que
le serveur écoute. Registres de maintien 0 et 1 : 0x1234 et 0x5678. Le
serveur s'arrête quand son entrée standard se ferme, ou après 120 s.
"""
import asyncio
import logging
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server.async_io import ModbusTcpServer


async def principal():
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    bloc = ModbusSequentialDataBlock(0, [0x1234, 0x5678] + [0] * 98)
    esclave = ModbusSlaveContext(hr=bloc, zero_mode=True)
    serveur = ModbusTcpServer(ModbusServerContext(slaves=esclave, single=True),
                              address=("127.0.0.1", 0))
    tache = asyncio.create_task(serveur.serve_forever())
    await serveur.serving
    print("PORT", serveur.server.sockets[0].getsockname()[1], flush=True)
    boucle = asyncio.get_running_loop()
    fin = boucle.run_in_executor(None, sys.stdin.read)
    await asyncio.wait({fin, tache}, timeout=120, return_when=asyncio.FIRST_COMPLETED)
    await serveur.server_close()
    tache.cancel()


if __name__ == "__main__":
    asyncio.run(principal())
    # le lecteur de l'entrée peut encore attendre : on sort sans lui
    sys.stdout.flush()
    import os
    os._exit(0)
