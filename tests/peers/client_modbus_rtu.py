#!/usr/bin/python3
"""Client Modbus RTU des tests : lit deux registres de maintien de l'esclave 1.

Usage : client_modbus_rtu.py VOIE
Ouvre la voie (un bout d'une paire de pseudo-terminaux de socat), envoie la
lecture de deux registres à partir de 0, attend la réponse au plus 5 s et
écrit "REGISTRES a b" ; la réponse n'est prise que si son CRC est bon. Code
de sortie 0 si la réponse est bonne.
"""
import logging
import sys

from pymodbus.client import ModbusSerialClient
from pymodbus.framer.rtu_framer import ModbusRtuFramer


def principal():
    logging.basicConfig(level=logging.CRITICAL)
    client = ModbusSerialClient(sys.argv[1], framer=ModbusRtuFramer, baudrate=19200,
                                timeout=5, retries=0)
    if not client.connect():
        print("ECHEC ouverture", flush=True)
        return 2
    reponse = client.read_holding_registers(0, 2, slave=1)
    client.close()
    if reponse.isError():
        print("ECHEC", reponse, flush=True)
        return 1
    print("REGISTRES", *reponse.registers, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(principal())
